# ovk_embed_tool(): the program that writes the embedded tree's source, `ovk_embed_tree`. It
# runs during the build, so a cross build compiles it for the build machine, with its C++
# compiler, when configuring.
function(ovk_embed_tool)
  if(NOT CMAKE_CROSSCOMPILING)
    add_executable(ovk_embed_tree ${CMAKE_SOURCE_DIR}/cmake/embed_tree.cpp)
    return()
  endif()
  set(tool "${CMAKE_BINARY_DIR}/host/ovk_embed_tree")
  set(source "${CMAKE_SOURCE_DIR}/cmake/embed_tree.cpp")
  if(NOT EXISTS "${tool}" OR "${source}" IS_NEWER_THAN "${tool}")
    file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/host")
    execute_process(COMMAND c++ -std=c++20 -O2 "${source}" -o "${tool}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "cannot build the host tool ovk_embed_tree")
    endif()
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
  add_executable(ovk_embed_tree IMPORTED GLOBAL)
  set_target_properties(ovk_embed_tree PROPERTIES IMPORTED_LOCATION "${tool}")
endfunction()

# ovk_embed_tree(<target> <folder> <namespace> <function>)
# Builds a static library <target> that defines `const ovk::server::AssetTree* <namespace>::<function>()`
# returning the files of <folder> compiled into the executable (nullptr when the folder is
# missing or empty). The source is regenerated whenever a file of the folder changes, and
# the folder is listed again on every build, so files added or removed later are noticed.
function(ovk_embed_tree target folder ns fn)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${folder}/*")
  list(SORT files)
  # A list of the files, rewritten only when it changes: removing a file must regenerate
  # the source although no remaining input is newer than it.
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_files.txt")
  string(REPLACE ";" "\n" listing "${folder}\n${files}")
  set(old "")
  if(EXISTS "${list_file}")
    file(READ "${list_file}" old)
  endif()
  if(NOT old STREQUAL listing)
    file(WRITE "${list_file}" "${listing}")
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_data.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ovk_embed_tree "${folder}" "${out}" "${ns}" "${fn}"
    DEPENDS ovk_embed_tree "${list_file}" ${files}
    COMMENT "Embedding ${folder}"
    VERBATIM)
  add_library(${target} STATIC "${out}")
  target_link_libraries(${target} PUBLIC ovk_server)
endfunction()
