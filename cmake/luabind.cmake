# luabind is compiled from Debian's source package (fetched by setup.sh into
# third_party/luabind) against Lua 5.1; Debian's binary package targets 5.2.
# The build compiles a patched copy of it in the build folder, so the fetched
# tree stays exactly as fetched and can be fetched again at any time.
set(LUABIND_UPSTREAM ${CMAKE_SOURCE_DIR}/third_party/luabind)
if(NOT EXISTS ${LUABIND_UPSTREAM}/luabind/luabind.hpp)
  message(FATAL_ERROR "luabind source not found in ${LUABIND_UPSTREAM}: run ./setup.sh first")
endif()
# Applied in this order with patch -p1 from the top of the source package.
set(LUABIND_PATCHES
  ${CMAKE_CURRENT_LIST_DIR}/luabind-userdata-alignment.patch)
set(LUABIND_ROOT ${CMAKE_BINARY_DIR}/luabind-src)

# The copy is remade only when an upstream file or a patch changes, so a
# reconfigure rebuilds nothing; the digest names every file and its content.
file(GLOB_RECURSE _luabind_upstream CONFIGURE_DEPENDS
  ${LUABIND_UPSTREAM}/luabind/* ${LUABIND_UPSTREAM}/src/*)
list(SORT _luabind_upstream)
set(_luabind_digest "")
foreach(_file ${_luabind_upstream} ${LUABIND_PATCHES})
  file(SHA256 ${_file} _hash)
  string(APPEND _luabind_digest "${_file} ${_hash}\n")
endforeach()
string(SHA256 _luabind_digest "${_luabind_digest}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${_luabind_upstream} ${LUABIND_PATCHES})

set(_luabind_stamp ${LUABIND_ROOT}.stamp)
set(_luabind_made "")
if(EXISTS ${_luabind_stamp} AND EXISTS ${LUABIND_ROOT}/luabind/luabind.hpp)
  file(READ ${_luabind_stamp} _luabind_made)
endif()
if(NOT _luabind_made STREQUAL _luabind_digest)
  find_program(PATCH_EXECUTABLE patch REQUIRED)
  set(_luabind_work ${LUABIND_ROOT}.tmp)
  file(REMOVE_RECURSE ${LUABIND_ROOT} ${_luabind_stamp} ${_luabind_work})
  file(COPY ${LUABIND_UPSTREAM}/luabind ${LUABIND_UPSTREAM}/src DESTINATION ${_luabind_work})
  # file(COPY) keeps the fetched files' times, which may be older than
  # objects built from a previous copy; a new copy must rebuild them.
  file(GLOB_RECURSE _luabind_copied ${_luabind_work}/*)
  file(TOUCH_NOCREATE ${_luabind_copied})
  foreach(_patch ${LUABIND_PATCHES})
    execute_process(
      COMMAND ${PATCH_EXECUTABLE} -p1 --batch --forward --no-backup-if-mismatch --silent -i ${_patch}
      WORKING_DIRECTORY ${_luabind_work}
      RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "${_patch} does not apply to the luabind source in ${LUABIND_UPSTREAM}:\n${_out}")
    endif()
  endforeach()
  file(RENAME ${_luabind_work} ${LUABIND_ROOT})
  file(WRITE ${_luabind_stamp} "${_luabind_digest}")
endif()

file(GLOB LUABIND_SOURCES ${LUABIND_ROOT}/src/*.cpp)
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
