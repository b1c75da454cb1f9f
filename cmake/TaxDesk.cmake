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
# A package defined in a tests folder (or in testing/) exists for the tests
# only: it goes to the tests' package folder, never to the program's.
function(taxdesk_add_package name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${A_SOURCES})
  file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(where MATCHES "(^|/)(tests|testing)(/|$)")
    set(folder ${TAXDESK_TEST_PACKAGE_DIR})
  else()
    set(folder ${TAXDESK_PACKAGE_DIR})
  endif()
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${folder}
    PREFIX "lib")
  target_link_libraries(${name} PRIVATE CoreKit ${A_LIBS})
  if(NOT MSVC)
    # Without this GCC marks inline statics STB_GNU_UNIQUE and dlclose is a no-op.
    target_compile_options(${name} PRIVATE -fno-gnu-unique)
  endif()
  taxdesk_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY TAXDESK_PACKAGES ${name})
  set_property(GLOBAL APPEND PROPERTY TAXDESK_PACKAGE_LIBS_${name} ${A_LIBS})
  taxdesk_list_in_manifest(${name})
endfunction()

# Lists a library in the manifest of the folder it is built into.
function(taxdesk_list_in_manifest target)
  set_property(GLOBAL APPEND PROPERTY TAXDESK_MANIFEST_TARGETS ${target})
endfunction()

# One manifest per folder that holds packages, rewritten whenever one of its
# packages is rebuilt; the programs and the tests are built after them.
function(taxdesk_package_manifests)
  get_property(targets GLOBAL PROPERTY TAXDESK_MANIFEST_TARGETS)
  set(folders)
  foreach(t IN LISTS targets)
    get_target_property(dir ${t} LIBRARY_OUTPUT_DIRECTORY)
    string(MAKE_C_IDENTIFIER "${dir}" key)
    list(APPEND folders ${dir})
    set(in_${key} ${in_${key}} ${t})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set(manifests)
  foreach(dir IN LISTS folders)
    string(MAKE_C_IDENTIFIER "${dir}" key)
    set(files)
    foreach(t IN LISTS in_${key})
      list(APPEND files "$<TARGET_FILE:${t}>")
    endforeach()
    list(JOIN files "|" joined)
    add_custom_command(OUTPUT ${dir}/packages.sha256
      COMMAND ${CMAKE_COMMAND} -DMANIFEST=${dir}/packages.sha256 "-DFILES=${joined}"
              -P ${PROJECT_SOURCE_DIR}/cmake/PackageManifest.cmake
      DEPENDS ${in_${key}} ${PROJECT_SOURCE_DIR}/cmake/PackageManifest.cmake
      COMMENT "Package manifest of ${dir}"
      VERBATIM)
    list(APPEND manifests ${dir}/packages.sha256)
  endforeach()
  add_custom_target(package_manifests ALL DEPENDS ${manifests})
  get_property(consumers GLOBAL PROPERTY TAXDESK_TESTS)
  # The sanitizer build makes single tests that load no package: it does not
  # build every package for them.
  if(TAXDESK_SANITIZE)
    set(consumers)
  endif()
  foreach(t IN LISTS consumers ITEMS TaxDesk)
    if(TARGET ${t})
      add_dependencies(${t} package_manifests)
    endif()
  endforeach()
endfunction()

# A QtTest program run headless under CTest. ENGINES names the engines of the
# year databases it runs on: "embedded" (the default) registers it as itself,
# "postgresql" once more as "<name>@postgresql" with the test kit's switch set
# (TAXDESK_TEST_ENGINE=postgresql). A server's database names are the whole
# cluster's and the year databases' names are fixed, so each server variant
# runs on a PostgreSQL cluster of its own (scripts/with-postgresql.sh
# --own-cluster, which names it to the test in the environment): the
# variants run side by side with each other and with everything else. They
# start after yeartemplates@postgresql (testing/), which fills the cluster
# theirs are copied from with the year databases once per run.
function(taxdesk_add_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS;LABELS;DEPENDS;ENGINES" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE Qt6::Test TestKit ${A_LIBS})
  taxdesk_warnings(${name})
  if(A_DEPENDS)
    add_dependencies(${name} ${A_DEPENDS})
  endif()
  # A test's limit (both variants) is at least four times what it takes on
  # a busy two-core machine (the whole run pinned to two cores, the rest of
  # the machine busy), its server variant where it has one: the default
  # holds those that take under 75 s there.
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  if(NOT A_ENGINES)
    set(A_ENGINES embedded)
  endif()
  foreach(engine IN LISTS A_ENGINES)
    if(NOT engine MATCHES "^(embedded|postgresql)$")
      message(FATAL_ERROR "taxdesk_add_test(${name}): unknown engine ${engine}")
    endif()
  endforeach()
  set(env "QT_QPA_PLATFORM=offscreen;TAXDESK_PROGRAM_DIR=${TAXDESK_PROGRAM_DIR};TAXDESK_TEST_PACKAGE_DIR=${TAXDESK_TEST_PACKAGE_DIR};TAXDESK_SOURCE_DIR=${PROJECT_SOURCE_DIR};TAXDESK_CATALOGUE_DIR=${PROJECT_SOURCE_DIR}/catalogue")
  set_property(GLOBAL APPEND PROPERTY TAXDESK_TESTS ${name})
  if("embedded" IN_LIST A_ENGINES)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
      LABELS "${A_LABELS}"
      TIMEOUT ${A_TIMEOUT}
      ENVIRONMENT "${env};TAXDESK_TEST_ENGINE=embedded")
  endif()
  if("postgresql" IN_LIST A_ENGINES)
    add_test(NAME ${name}@postgresql
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-postgresql.sh --own-cluster $<TARGET_FILE:${name}>)
    set_tests_properties(${name}@postgresql PROPERTIES
      LABELS "${A_LABELS};postgresql"
      TIMEOUT ${A_TIMEOUT}
      SKIP_REGULAR_EXPRESSION "PostgreSQL variant not run: "
      FIXTURES_REQUIRED taxdesk_year_templates
      ENVIRONMENT "${env};TAXDESK_TEST_ENGINE=postgresql")
  endif()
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
