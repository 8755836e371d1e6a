# Helpers shared by the engine, game, test and benchmark trees.

set(QOZ_ROOT ${CMAKE_SOURCE_DIR})

# qoz_engine_module(<module> DEPS <libs...> [SYSTEM <libs...>])
# One static library per engine module, built from every source under engine/src/<module>.
function(qoz_engine_module name)
  cmake_parse_arguments(M "" "" "DEPS;SYSTEM" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${QOZ_ROOT}/engine/src/${name}/*.cpp ${QOZ_ROOT}/engine/src/${name}/*.c)
  add_library(qoz_${name} STATIC ${srcs})
  target_include_directories(qoz_${name}
    PUBLIC ${QOZ_ROOT}/engine/inc
    PRIVATE ${QOZ_ROOT}/engine/src ${QOZ_ROOT}/engine/src/${name})
  target_link_libraries(qoz_${name} PUBLIC ${M_DEPS} ${M_SYSTEM})
endfunction()

# qoz_game_system(<System> DEPS <libs...>)
function(qoz_game_system name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${QOZ_ROOT}/game/src/${name}/*.cpp)
  add_library(game_${name} STATIC ${srcs})
  target_include_directories(game_${name} PUBLIC ${QOZ_ROOT}/game/src)
  target_link_libraries(game_${name} PUBLIC ${M_DEPS})
endfunction()

# qoz_test_suite(<name> <folder> DEPS <libs...>)
# One GoogleTest executable from every source in the folder, discovered by CTest.
function(qoz_test_suite name folder)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${folder}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_link_libraries(test_${name} PRIVATE ${M_DEPS} qoz_test_support GTest::gtest GTest::gmock)
  target_include_directories(test_${name} PRIVATE ${QOZ_ROOT}/tests ${QOZ_ROOT}/engine/src)
  target_compile_definitions(test_${name} PRIVATE QOZ_TEST_DATA="${QOZ_ROOT}/tests/data")
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# qoz_fuzz_target(<name> <source> DEPS <libs...>)
function(qoz_fuzz_target name src)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  add_executable(fuzz_${name} ${src})
  target_link_libraries(fuzz_${name} PRIVATE ${M_DEPS})
  target_include_directories(fuzz_${name} PRIVATE ${QOZ_ROOT}/engine/src)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
endfunction()
