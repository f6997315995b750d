// luabind, built from source against Lua 5.1, binds a class that Lua calls.
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include <luabind/luabind.hpp>

namespace {

class Counter {
 public:
  explicit Counter(int start) : m_value(start) {}
  int add(int n) {
    m_value += n;
    return m_value;
  }
  int value() const { return m_value; }

 private:
  int m_value;
};

}  // namespace

TEST(Luabind, BindsAClassThatLuaConstructsAndCalls) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  luabind::open(L);
  luabind::module(L)[luabind::class_<Counter>("Counter")
                         .def(luabind::constructor<int>())
                         .def("add", &Counter::add)
                         .property("value", &Counter::value)];
  Counter shared(10);
  luabind::globals(L)["shared"] = &shared;
  ASSERT_EQ(0, luaL_dostring(L, "local c = Counter(5); c:add(2); result = c.value + shared:add(1)"))
      << lua_tostring(L, -1);
  EXPECT_EQ(18, luabind::object_cast<int>(luabind::globals(L)["result"]));
  EXPECT_EQ(11, shared.value());
  // A call with a wrong argument type is an error, not a crash.
  EXPECT_NE(0, luaL_dostring(L, "shared:add('x', {})"));
  lua_close(L);
}
