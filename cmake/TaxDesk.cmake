# Build helpers shared by every folder of the project.

function(taxdesk_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /utf-8)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local
                           -Wno-unused-parameter)
  endif()
endfunction()

# A shared library of the system (CoreKit, platform stand-ins, YearDb, outside packages).
function(taxdesk_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  taxdesk_warnings(${name})
endfunction()

# A module package: loaded at run time by name from the package folder.
# It may link only against CoreKit, GridSheetBridge, YearDb, the platform
# stand-ins and the outside packages; never against another module package.
function(taxdesk_add_package name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${A_SOURCES})
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${TAXDESK_PACKAGE_DIR}
    PREFIX "lib")
  target_link_libraries(${name} PRIVATE CoreKit ${A_LIBS})
  if(NOT MSVC)
    # Without this GCC marks inline statics STB_GNU_UNIQUE and dlclose is a no-op.
    target_compile_options(${name} PRIVATE -fno-gnu-unique)
  endif()
  taxdesk_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY TAXDESK_PACKAGES ${name})
  set_property(GLOBAL APPEND PROPERTY TAXDESK_PACKAGE_LIBS_${name} ${A_LIBS})
endfunction()

# A QtTest program run headless under CTest.
function(taxdesk_add_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS;LABELS;DEPENDS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE Qt6::Test TestKit ${A_LIBS})
  taxdesk_warnings(${name})
  if(A_DEPENDS)
    add_dependencies(${name} ${A_DEPENDS})
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    LABELS "${A_LABELS}"
    TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TAXDESK_PROGRAM_DIR=${TAXDESK_PROGRAM_DIR};TAXDESK_SOURCE_DIR=${PROJECT_SOURCE_DIR};TAXDESK_CATALOGUE_DIR=${PROJECT_SOURCE_DIR}/catalogue")
endfunction()

# Refuses a build in which one module package links against another.
function(taxdesk_check_package_dependencies)
  get_property(packages GLOBAL PROPERTY TAXDESK_PACKAGES)
  foreach(pkg IN LISTS packages)
    get_property(libs GLOBAL PROPERTY TAXDESK_PACKAGE_LIBS_${pkg})
    foreach(lib IN LISTS libs)
      if(lib IN_LIST packages)
        message(FATAL_ERROR "Module package ${pkg} links against module package ${lib}; "
                            "reach its forms by name through the loader instead.")
      endif()
    endforeach()
  endforeach()
endfunction()
