# luabind is compiled from Debian's source package (fetched by setup.sh into
# third_party/luabind) against Lua 5.1; Debian's binary package targets 5.2.
set(LUABIND_ROOT ${CMAKE_SOURCE_DIR}/third_party/luabind)
if(NOT EXISTS ${LUABIND_ROOT}/luabind/luabind.hpp)
  message(FATAL_ERROR "luabind source not found in ${LUABIND_ROOT}: run ./setup.sh first")
endif()
file(GLOB LUABIND_SOURCES CONFIGURE_DEPENDS ${LUABIND_ROOT}/src/*.cpp)
set(LUABIND_GENERATED ${CMAKE_BINARY_DIR}/luabind_generated)
file(MAKE_DIRECTORY ${LUABIND_GENERATED}/luabind)
# Written only when its content changes, so a reconfigure rebuilds nothing.
file(CONFIGURE OUTPUT ${LUABIND_GENERATED}/luabind/build_information.hpp
  CONTENT "#ifndef LUABIND_BUILD_INFORMATION_HPP\n#define LUABIND_BUILD_INFORMATION_HPP\n#endif\n")
add_library(luabind_static STATIC ${LUABIND_SOURCES})
target_include_directories(luabind_static SYSTEM PUBLIC ${LUABIND_ROOT} ${LUABIND_GENERATED})
target_compile_definitions(luabind_static PUBLIC LUABIND_USE_CXX11)
target_compile_options(luabind_static PRIVATE -w)
target_link_libraries(luabind_static PUBLIC PkgConfig::LUA51 Boost::headers)
