# A folder of the tree is one static library made of every .cpp in it.
#   clatterbox_library(<target> [DEPS <targets or libraries>...] [FOLDERS <subfolders>...])
# FOLDERS makes one library of several subfolders whose classes refer to each other both ways.
function(clatterbox_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;FOLDERS" ${ARGN})
  if(ARG_FOLDERS)
    set(sources)
    foreach(folder ${ARG_FOLDERS})
      file(GLOB folder_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
      list(APPEND sources ${folder_sources})
    endforeach()
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT sources)
    # A folder that holds only headers so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# A test folder is one GoogleTest program made of every .cpp in it.
#   clatterbox_tests(<target> [DEPS ...] [ENVIRONMENT ...])
function(clatterbox_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS;ENVIRONMENT" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE test_support ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  # Tests never touch the real user data directory.
  # A program that hangs fails after 20 minutes, far beyond the slowest one on a busy machine under
  # the sanitizers, instead of holding the whole run.
  set_tests_properties(${name} PROPERTIES TIMEOUT 1200 ENVIRONMENT
    "LC_ALL=C.UTF-8;XDG_DATA_HOME=${PROJECT_BINARY_DIR}/test-data-home/${name};${ARG_ENVIRONMENT}")
endfunction()
