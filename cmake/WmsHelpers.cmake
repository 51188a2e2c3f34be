# Shared compile settings for every target of the project.
add_library(wms_settings INTERFACE)
target_compile_features(wms_settings INTERFACE cxx_std_20)
target_compile_options(wms_settings INTERFACE -Wall -Wextra)
target_compile_definitions(wms_settings INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_KEYWORDS
  WMS_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  WMS_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  WMS_VERSION_PATCH=${PROJECT_VERSION_PATCH}
  WMS_VERSION_TWEAK=${PROJECT_VERSION_TWEAK})
if(WMS_SANITIZE)
  target_compile_options(wms_settings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(wms_settings INTERFACE -fsanitize=address,undefined)
endif()
if(WMS_SANITIZE_THREAD)
  target_compile_options(wms_settings INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(wms_settings INTERFACE -fsanitize=thread)
endif()
if(WMS_FUZZ)
  target_compile_options(wms_settings INTERFACE -fsanitize=fuzzer-no-link)
endif()

# The version note that FileVersionText reads back (section .note.wms.version).
set(WMS_VERSION_NOTE_SOURCE ${CMAKE_CURRENT_LIST_DIR}/VersionNote.cpp)

# wms_export_headers(name): the library exports the headers it lists and no others, through a
# folder of links of its own (build/include/<name>/<path in the repository>). Including a
# header of a library one does not link then fails to build: dependencies stay one way.
function(wms_export_headers name)
  set(folder ${CMAKE_BINARY_DIR}/include/${name})
  get_target_property(type ${name} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${name} INTERFACE ${folder})
  else()
    target_include_directories(${name} PUBLIC ${folder})
  endif()
  # Sources are added by the folders below, so the links are made once all are read.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL wms_link_headers [[${name}]])")
endfunction()

function(wms_link_headers name)
  set(folder ${CMAKE_BINARY_DIR}/include/${name})
  file(REMOVE_RECURSE ${folder})
  get_target_property(sources ${name} SOURCES)
  get_target_property(base ${name} SOURCE_DIR)
  foreach(header IN LISTS sources)
    if(NOT header MATCHES "\\.h$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH header BASE_DIRECTORY ${base} NORMALIZE)
    cmake_path(RELATIVE_PATH header BASE_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE path)
    cmake_path(GET path PARENT_PATH parent)
    file(MAKE_DIRECTORY ${folder}/${parent})
    file(CREATE_LINK ${header} ${folder}/${path} SYMBOLIC)
  endforeach()
endfunction()

# wms_add_library(name [STATIC|SHARED|MODULE|INTERFACE] [SOURCES ...] [LIBS ...]); sources
# may also come later through target_sources.
function(wms_add_library name)
  cmake_parse_arguments(arg "STATIC;SHARED;MODULE;INTERFACE" "" "SOURCES;LIBS" ${ARGN})
  set(kind STATIC)
  set(scope PUBLIC)
  if(arg_SHARED)
    set(kind SHARED)
  elseif(arg_MODULE)
    set(kind MODULE)
  elseif(arg_INTERFACE)
    set(kind INTERFACE)
    set(scope INTERFACE)
  endif()
  add_library(${name} ${kind} ${arg_SOURCES})
  target_link_libraries(${name} ${scope} wms_settings ${arg_LIBS})
  wms_export_headers(${name})
endfunction()

# wms_add_executable(name SOURCES ... LIBS ...): a program with the version note.
function(wms_add_executable name)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${arg_SOURCES} ${WMS_VERSION_NOTE_SOURCE})
  target_link_libraries(${name} PRIVATE wms_settings ${arg_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
endfunction()

# wms_add_test(name SOURCES ... LIBS ... [TIMEOUT s] [LABELS ...]): a Qt Test run by CTest,
# offscreen through QT_QPA_PLATFORM.
function(wms_add_test name)
  cmake_parse_arguments(arg "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE wms_settings Qt6::Test ${arg_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE WMS_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
                                             WMS_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${arg_LABELS}")
endfunction()
