# The libraries of the Windows build, under the names the Linux build finds them by.
# OVK_THIRD_PARTY holds the sources scripts/windows-sources fetched and verified; the
# header-only libraries (nlohmann-json, fmt) come from the build machine's Debian headers,
# reached through a folder of links so that no other Linux header is on the include path.
set(OVK_THIRD_PARTY "${CMAKE_BINARY_DIR}/third_party" CACHE PATH "Sources fetched by scripts/windows-sources")
if(NOT EXISTS "${OVK_THIRD_PARTY}/.pins")
  message(FATAL_ERROR "${OVK_THIRD_PARTY} is missing: run scripts/windows-sources first (make windows does)")
endif()

add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX
                        _POSIX_THREAD_SAFE_FUNCTIONS=200112L)
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

set(headers "${CMAKE_BINARY_DIR}/third_party_include")
file(MAKE_DIRECTORY "${headers}")
foreach(dir nlohmann fmt)
  if(NOT EXISTS "${headers}/${dir}")
    file(CREATE_LINK "/usr/include/${dir}" "${headers}/${dir}" SYMBOLIC)
  endif()
endforeach()

add_library(ovk_nlohmann_json INTERFACE)
target_include_directories(ovk_nlohmann_json SYSTEM INTERFACE "${headers}")
add_library(nlohmann_json::nlohmann_json ALIAS ovk_nlohmann_json)

add_library(ovk_fmt INTERFACE)
target_include_directories(ovk_fmt SYSTEM INTERFACE "${headers}")
target_compile_definitions(ovk_fmt INTERFACE FMT_HEADER_ONLY)
add_library(fmt::fmt ALIAS ovk_fmt)

# SQLite: the amalgamation, compiled once; only a change of its flags compiles it again.
add_library(ovk_sqlite3 STATIC "${OVK_THIRD_PARTY}/sqlite/sqlite3.c")
target_include_directories(ovk_sqlite3 SYSTEM PUBLIC "${OVK_THIRD_PARTY}/sqlite")
target_compile_definitions(ovk_sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_DEFAULT_MEMSTATUS=0 SQLITE_DQS=0
                                               SQLITE_OMIT_LOAD_EXTENSION SQLITE_OMIT_DEPRECATED)
target_compile_options(ovk_sqlite3 PRIVATE -w)
add_library(SQLite::SQLite3 ALIAS ovk_sqlite3)

set(re2 "${OVK_THIRD_PARTY}/re2")
add_library(ovk_re2 STATIC
  ${re2}/re2/bitstate.cc ${re2}/re2/compile.cc ${re2}/re2/dfa.cc ${re2}/re2/filtered_re2.cc
  ${re2}/re2/mimics_pcre.cc ${re2}/re2/nfa.cc ${re2}/re2/onepass.cc ${re2}/re2/parse.cc
  ${re2}/re2/perl_groups.cc ${re2}/re2/prefilter.cc ${re2}/re2/prefilter_tree.cc ${re2}/re2/prog.cc
  ${re2}/re2/re2.cc ${re2}/re2/regexp.cc ${re2}/re2/set.cc ${re2}/re2/simplify.cc
  ${re2}/re2/stringpiece.cc ${re2}/re2/tostring.cc ${re2}/re2/unicode_casefold.cc
  ${re2}/re2/unicode_groups.cc ${re2}/util/rune.cc ${re2}/util/strutil.cc)
target_include_directories(ovk_re2 SYSTEM PUBLIC "${re2}")
target_compile_options(ovk_re2 PRIVATE -w)
target_link_libraries(ovk_re2 PUBLIC Threads::Threads)
add_library(PkgConfig::RE2 ALIAS ovk_re2)

add_library(ovk_utf8proc STATIC "${OVK_THIRD_PARTY}/utf8proc/utf8proc.c")
target_include_directories(ovk_utf8proc SYSTEM PUBLIC "${OVK_THIRD_PARTY}/utf8proc")
target_compile_definitions(ovk_utf8proc PUBLIC UTF8PROC_STATIC)
add_library(PkgConfig::UTF8PROC ALIAS ovk_utf8proc)

set(zlib "${OVK_THIRD_PARTY}/zlib")
add_library(ovk_zlib STATIC
  ${zlib}/adler32.c ${zlib}/compress.c ${zlib}/crc32.c ${zlib}/deflate.c ${zlib}/gzclose.c ${zlib}/gzlib.c
  ${zlib}/gzread.c ${zlib}/gzwrite.c ${zlib}/inflate.c ${zlib}/infback.c ${zlib}/inftrees.c ${zlib}/inffast.c
  ${zlib}/trees.c ${zlib}/uncompr.c ${zlib}/zutil.c)
target_include_directories(ovk_zlib SYSTEM PUBLIC "${zlib}")
target_compile_options(ovk_zlib PRIVATE -w)
add_library(ZLIB::ZLIB ALIAS ovk_zlib)
# find_package(ZLIB) finds this one.
file(WRITE "${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/zlib-config.cmake" "set(ZLIB_FOUND TRUE)\n")

ovk_httplib("${OVK_THIRD_PARTY}/cpp-httplib")

if(OVK_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # Debian's googletest sources, which define GTest::gtest_main and GTest::gmock.
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
endif()
