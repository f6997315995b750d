# engine_subsystem(NAME): a static library of every .cpp under NAME/ (main.cpp
# of app/ excepted: it is the game's entry point).
function(engine_subsystem name)
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${name}/*.cpp)
  list(FILTER _src EXCLUDE REGEX "/app/main\\.cpp$")
  if(NOT _src)
    set(_stub ${CMAKE_BINARY_DIR}/empty/${name}_empty.cpp)
    file(WRITE ${_stub} "// ${name} has no sources yet\n")
    set(_src ${_stub})
  endif()
  add_library(engine_${name} STATIC ${_src})
  target_include_directories(engine_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(engine_${name} PRIVATE ${ENGINE_WARNINGS})
  target_link_libraries(engine_${name} PUBLIC luabind_static PkgConfig::LUA51
    PkgConfig::VORBIS ZLIB::ZLIB PNG::PNG JPEG::JPEG Boost::headers Threads::Threads)
endfunction()

# engine_tests(FOLDER): one test program of every *_test.cpp under tests/FOLDER.
function(engine_tests folder)
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*_test.cpp)
  if(NOT _src)
    return()
  endif()
  string(REPLACE "/" "_" _name ${folder})
  add_executable(test_${_name} ${_src})
  target_link_libraries(test_${_name} PRIVATE engine_test_support engine GTest::gtest GTest::gmock)
  target_compile_options(test_${_name} PRIVATE ${ENGINE_WARNINGS})
  gtest_discover_tests(test_${_name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()
