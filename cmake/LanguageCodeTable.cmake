# Turns the ISO 639-2 table of Debian's iso-codes package (iso_639-2.json)
# into C++ initialisers, so the codes are the package's data rather than
# typed by hand. Run at build time on the build machine, whatever the
# target:
#   cmake -DINPUT=<iso_639-2.json> -DOUTPUT=<table.inc> -P LanguageCodeTable.cmake
# The output defines two arrays of the types its includer declares:
# kLanguageCodes, one {terminology, bibliographic, two-letter} entry per
# language, and kLanguageCodeRanges, {first, last} for ranges such as the
# local-use codes qaa-qtz.
cmake_minimum_required(VERSION 3.20)

if(NOT INPUT OR NOT OUTPUT)
  message(FATAL_ERROR "LanguageCodeTable.cmake needs -DINPUT=<iso_639-2.json> and -DOUTPUT=<file>")
endif()

file(READ "${INPUT}" json)
string(JSON count ERROR_VARIABLE failure LENGTH "${json}" "639-2")
if(failure)
  message(FATAL_ERROR "${INPUT}: no ISO 639-2 list (${failure})")
endif()

set(codes "")
set(ranges "")
set(languages 0)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON entry GET "${json}" "639-2" ${i})
  string(JSON terminology GET "${entry}" alpha_3)
  # Only 20 languages have a bibliographic code of their own, and not every
  # language has a two-letter one.
  string(JSON bibliographic ERROR_VARIABLE absent GET "${entry}" bibliographic)
  if(absent)
    set(bibliographic "${terminology}")
  endif()
  string(JSON two ERROR_VARIABLE absent GET "${entry}" alpha_2)
  if(absent)
    set(two "")
  endif()
  if(terminology MATCHES "^([a-z][a-z][a-z])-([a-z][a-z][a-z])$")
    string(APPEND ranges "  {\"${CMAKE_MATCH_1}\", \"${CMAKE_MATCH_2}\"},\n")
  elseif(terminology MATCHES "^[a-z][a-z][a-z]$" AND bibliographic MATCHES "^[a-z][a-z][a-z]$"
         AND two MATCHES "^([a-z][a-z])?$")
    string(APPEND codes "  {\"${terminology}\", \"${bibliographic}\", \"${two}\"},\n")
    math(EXPR languages "${languages} + 1")
  else()
    message(FATAL_ERROR "${INPUT}: entry ${i} is no ISO 639-2 code: ${entry}")
  endif()
endforeach()
# ISO 639-2 has held some 480 codes for decades; far fewer means the file
# is not the table it should be.
if(languages LESS 400)
  message(FATAL_ERROR "${INPUT}: only ${languages} ISO 639-2 codes")
endif()

if(ranges STREQUAL "")
  set(ranges "  {\"\", \"\"},  // none in this edition\n")
endif()
file(WRITE "${OUTPUT}.new"
  "// Made from ${INPUT} by cmake/LanguageCodeTable.cmake; not to be edited.\n"
  "constexpr LanguageCode kLanguageCodes[] = {\n${codes}};\n"
  "constexpr LanguageCodeRange kLanguageCodeRanges[] = {\n${ranges}};\n")
# Whole or not at all: a failed run leaves no half table behind.
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
