// The software device set up for drawing models: the element-pass fixture
// with the geometry's real vertex declaration table, so meshes draw through
// their layouts' declarations.
#pragma once

#include <memory>

#include "geometry/vertex_declaration_table.h"
#include "tests/render/element_pass_fixture.h"

class ModelDrawTest : public ElementPassTest {
 protected:
  void SetUp() override {
    auto made = std::make_unique<VertexDeclarationTable>();
    table = made.get();
    core.setVertexDeclarations(std::move(made));
    declarations = nullptr;
    ElementPassTest::SetUp();
    ASSERT_TRUE(table->create());
  }
  void TearDown() override {
    table->releaseAll();
    ElementPassTest::TearDown();
  }

  VertexDeclarationTable* table = nullptr;
};
