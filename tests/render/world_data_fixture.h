// Small readers for the world-data kinds, installed for the life of a test,
// and a referrer with the flag word that carries its pushed mark.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "render/world_data_managers.h"
#include "tests/render/resource_fixture.h"

// Reads a header by calling `read` (which may make the resource); without
// one it makes a bare resource of the kind and reports the stream's size.
template <typename T>
class ScopedWorldReader : public WorldDataReader<T> {
 public:
  using Read =
      std::function<int32_t(const char* name, DataStream& stream, ResourceHolder<T>& holder)>;

  explicit ScopedWorldReader(Read read = nullptr) : m_read(std::move(read)) {
    m_saved = WorldDataReader<T>::installed();
    WorldDataReader<T>::installed() = this;
  }
  ~ScopedWorldReader() override { WorldDataReader<T>::installed() = m_saved; }
  ScopedWorldReader(const ScopedWorldReader&) = delete;
  ScopedWorldReader& operator=(const ScopedWorldReader&) = delete;

  int32_t readHeader(const char* name, DataStream& stream, ResourceHolder<T>& holder) override {
    ++reads;
    if (m_read) return m_read(name, stream, holder);
    holder.resource = new T();
    return stream.size();
  }

  int reads = 0;

 private:
  Read m_read;
  WorldDataReader<T>* m_saved = nullptr;
};

class FlaggedReferrer : public ResourceReferrer {
 public:
  explicit FlaggedReferrer(std::string name) : m_name(std::move(name)) {}
  const char* referrerName() const override { return m_name.c_str(); }
  bool pushed() const { return (flags & kWorldReferrerPushed) != 0; }

  uint32_t flags = 0;

 private:
  std::string m_name;
};
