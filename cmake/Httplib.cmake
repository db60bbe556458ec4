# cpp-httplib from its single header, split the way its own build and Debian's do (its
# split.py): a header of declarations for every file that includes it, and the
# implementation compiled once into ovk_httplib. Whole, the header costs each including file
# several seconds of compiling.
# ovk_httplib(<source dir> [<compile definition>...])
function(ovk_httplib source_dir)
  set(out "${CMAKE_BINARY_DIR}/httplib")
  if(NOT EXISTS "${out}/httplib.cc" OR "${source_dir}/httplib.h" IS_NEWER_THAN "${out}/httplib.cc")
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    execute_process(COMMAND "${Python3_EXECUTABLE}" "${source_dir}/split.py" --out "${out}"
                    RESULT_VARIABLE status OUTPUT_QUIET)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "cpp-httplib: split.py failed in ${source_dir}")
    endif()
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source_dir}/httplib.h")
  add_library(ovk_httplib STATIC "${out}/httplib.cc")
  target_include_directories(ovk_httplib SYSTEM PUBLIC "${out}")
  target_compile_definitions(ovk_httplib PUBLIC ${ARGN})
  target_compile_options(ovk_httplib PRIVATE -w)
  target_link_libraries(ovk_httplib PUBLIC Threads::Threads $<$<PLATFORM_ID:Windows>:ws2_32>)
  add_library(PkgConfig::HTTPLIB ALIAS ovk_httplib)
endfunction()
