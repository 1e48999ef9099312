# Assembles the query grammar from its fragments and runs bison on it.
#
# Every *.y file of FRAGMENT_DIR, taken in file-name order, is split at its
# one line that holds only "%%" into a declarations half and a rules half.
# The assembled grammar is the token declarations of TOKENS, all declaration
# halves, one "%%" line and all rule halves, written to GRAMMAR. bison turns
# it into PARSER (it fails when the grammar's conflicts are not the %expect
# counts); the generator's name for the undefined token, "invalid token", is
# then replaced by the "$undefined" that syntax errors show.
#
# Run with cmake -P, given FRAGMENT_DIR, TOKENS, GRAMMAR, PARSER and BISON.

foreach(var FRAGMENT_DIR TOKENS GRAMMAR PARSER BISON)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "Assemble.cmake needs ${var}")
  endif()
endforeach()

file(GLOB fragments LIST_DIRECTORIES false ${FRAGMENT_DIR}/*.y)
list(SORT fragments)
if(NOT fragments)
  message(FATAL_ERROR "no grammar fragments in ${FRAGMENT_DIR}")
endif()

file(READ ${TOKENS} declarations)
set(rules "")
foreach(fragment IN LISTS fragments)
  get_filename_component(name ${fragment} NAME)
  file(READ ${fragment} text)
  # The separator line; a fragment may start with it when it declares
  # nothing.
  set(text "\n${text}")
  string(REGEX MATCHALL "\n%%[ \t]*\n" separators "${text}")
  list(LENGTH separators count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "grammar fragment ${name} must hold exactly one line \"%%\" (found ${count})")
  endif()
  string(REGEX MATCH "\n%%[ \t]*\n" separator "${text}")
  string(FIND "${text}" "${separator}" at)
  string(LENGTH "${separator}" separatorLength)
  string(SUBSTRING "${text}" 0 ${at} head)
  math(EXPR bodyStart "${at} + ${separatorLength}")
  string(SUBSTRING "${text}" ${bodyStart} -1 body)
  string(APPEND declarations "\n/* ---- ${name}: declarations ---- */\n${head}\n")
  string(APPEND rules "\n/* ---- ${name}: rules ---- */\n${body}\n")
endforeach()

file(WRITE ${GRAMMAR} "${declarations}\n%%\n${rules}")
execute_process(COMMAND ${BISON} -Wall -o ${PARSER} ${GRAMMAR} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${PARSER})
  message(FATAL_ERROR "bison failed on the assembled grammar ${GRAMMAR}")
endif()
file(READ ${PARSER} parser)
string(REPLACE "\"\\\"invalid token\\\"\"" "\"$undefined\"" parser "${parser}")
file(WRITE ${PARSER} "${parser}")
