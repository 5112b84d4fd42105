# Runs one complete kestrel dialogue on the samples in examples/, in a fresh
# temporary directory, and shows the deck it wrote. kestrel-check looks at
# the directory first, then at a copy of one band file with a typing slip in
# a record, to show what a finding looks like, and runs the session of the
# sample answers dry before the real one.
#
#   cmake -DKESTREL=<kestrel binary> -DKESTREL_CHECK=<kestrel-check binary>
#         [-DKESTREL_CATALOGUE=<kestrel-catalogue binary>]
#         -DEXAMPLES=<examples dir> -DRULES=<build dir>/rules/rules.cmake
#         -P demo.cmake
#
# With KESTREL_CATALOGUE, the demo ends by importing the small VALD list
# examples/import/solar.vald into band files of their own and looking one
# of its lines up there.
#
# RULES holds the catalogue's units as kestrel's rules have them (written
# at build time). The directory gets the catalogue files, one per unit, the
# saved line file inplines.dat and the model file sun.dat; the answers come
# from examples/answers.txt on standard input. The directory is kept, so that
# its files can be looked at, unless -DKEEP=OFF (the test suite's run).
cmake_minimum_required(VERSION 3.25)

foreach(variable KESTREL KESTREL_CHECK EXAMPLES RULES)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "demo.cmake: -D${variable}=... is missing")
  endif()
endforeach()
include("${RULES}")  # KESTREL_CATALOGUE_UNITS
list(GET KESTREL_CATALOGUE_UNITS 0 first_unit)
list(GET KESTREL_CATALOGUE_UNITS -1 last_unit)

# kestrel takes its file names from these variables when they are set; the
# demo uses the default names in its own directory.
unset(ENV{FORT1})
foreach(unit IN LISTS KESTREL_CATALOGUE_UNITS)
  unset(ENV{FORT${unit}})
endforeach()
unset(ENV{FORT_BUFFERED})
set(ENV{NO_COLOR} 1)  # the findings as plain text, whatever the terminal

function(make_directory variable)
  execute_process(COMMAND mktemp -d -t kestrel-demo-XXXXXX
                  OUTPUT_VARIABLE directory OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "demo.cmake: cannot make a temporary directory")
  endif()
  set(${variable} "${directory}" PARENT_SCOPE)
endfunction()

make_directory(work)
foreach(unit IN LISTS KESTREL_CATALOGUE_UNITS)
  file(COPY_FILE "${EXAMPLES}/catalogue/fort.${unit}" "${work}/fort.${unit}")
endforeach()
file(COPY_FILE "${EXAMPLES}/inplines.dat" "${work}/inplines.dat")
file(COPY_FILE "${EXAMPLES}/model/sun.dat" "${work}/sun.dat")

message("kestrel demo in ${work}")
message("  fort.${first_unit} .. fort.${last_unit}  the sample line catalogue, one file per wavelength band")
message("  inplines.dat        lines saved by an earlier run (replayed: answer 1)")
message("  sun.dat             the model atmosphere")
message("  answers             ${EXAMPLES}/answers.txt, on standard input")
message("")

# ---- kestrel-check, before the session ----------------------------------

message("Before the session, what would stop it there (kestrel-check --model sun.dat):")
execute_process(COMMAND "${KESTREL_CHECK}" --model sun.dat
                WORKING_DIRECTORY "${work}"
                OUTPUT_VARIABLE findings
                ERROR_VARIABLE errors
                RESULT_VARIABLE status)
message("${findings}${errors}")
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "kestrel-check found the sample directory unfit (status ${status})")
endif()
# The samples are as a public list has them (air from 200 nm up, vacuum
# below, energies in cm-1): nothing in them to warn of.
if(NOT findings MATCHES "(^|\n)kestrel-check: 0 errors, 0 warnings, [0-9]+ notes\n$")
  message(FATAL_ERROR "kestrel-check warned of something in the sample directory")
endif()

# A copy of the 400 to 500 nm band with the letter O typed for the zero of
# one log gf, named with FORT15 as a band kept elsewhere would be.
make_directory(damaged)
file(READ "${work}/fort.15" band)
string(REPLACE "   421.0871  0.063 " "   421.0871  O.063 " slipped "${band}")
if(slipped STREQUAL band)
  message(FATAL_ERROR "demo.cmake: the record 421.0871 of fort.15 is not where it was")
endif()
file(WRITE "${damaged}/fort.15" "${slipped}")
message("The same directory with fort.15 replaced by a copy with the letter O typed for a")
message("zero in one record (FORT15=${damaged}/fort.15 kestrel-check):")
set(ENV{FORT15} "${damaged}/fort.15")
execute_process(COMMAND "${KESTREL_CHECK}"
                WORKING_DIRECTORY "${work}"
                OUTPUT_VARIABLE findings
                ERROR_VARIABLE errors
                RESULT_VARIABLE status)
unset(ENV{FORT15})
file(REMOVE_RECURSE "${damaged}")
message("${findings}${errors}")
message("Exit status ${status}: a session there would stop with report 64 at the first lookup in")
message("400 to 500 nm that reaches that record. The dialogue below uses the real fort.15.")
message("")

# ---- A dry run of the session ----------------------------------------------

message("The session of the sample answers, run without writing anything")
message("(kestrel-check --answers - < answers.txt; a note for every answer, then how the")
message("session would end and what the deck would hold, of which the last lines here):")
execute_process(COMMAND "${KESTREL_CHECK}" --answers -
                WORKING_DIRECTORY "${work}"
                INPUT_FILE "${EXAMPLES}/answers.txt"
                OUTPUT_VARIABLE findings
                ERROR_VARIABLE errors
                RESULT_VARIABLE status)
string(REGEX MATCHALL "[^\n]*(the session ends|the deck would hold|kestrel-check: )[^\n]*"
       last_findings "${findings}")
list(JOIN last_findings "\n" last_findings)
message("${last_findings}\n${errors}")
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "kestrel-check --answers foresaw the sample session failing (status ${status})")
endif()

# ---- The session ---------------------------------------------------------

execute_process(COMMAND "${KESTREL}"
                WORKING_DIRECTORY "${work}"
                INPUT_FILE "${EXAMPLES}/answers.txt"
                OUTPUT_VARIABLE prompts
                ERROR_VARIABLE errors
                RESULT_VARIABLE status)

# The dialogue as it would look at a terminal. kestrel leaves each prompt
# open for its answer; every sample answer is one line.
file(STRINGS "${EXAMPLES}/answers.txt" answers)
string(REPLACE "\n" "" asked "${prompts}")
string(REGEX REPLACE
       "   (star name|VTUR\\(|Number N|Type the values|Is some line|PROF\\(|AVER\\(|CURV\\(|type nablog|LINE \\?|wavelength \\(|equivalent width|code |end of data|stop \\?|type the name)"
       ";\\1" asked "${asked}")
list(REMOVE_AT asked 0)
list(LENGTH asked prompt_count)
list(LENGTH answers answer_count)
message("The dialogue:")
if(prompt_count EQUAL answer_count)
  foreach(prompt answer IN ZIP_LISTS asked answers)
    if(prompt MATCHES "^type nablog")
      message("   ${prompt}\n${answer}")  # answered on the next line
    elseif(prompt MATCHES "^type the name")
      message("\n\n\n   ${prompt}${answer}")  # three empty lines first
    else()
      message("   ${prompt}${answer}")
    endif()
  endforeach()
else()
  message("${prompts}")
endif()
message("")

if(NOT status STREQUAL "0")
  message(FATAL_ERROR "kestrel ended with status ${status}:\n${errors}")
endif()

file(STRINGS "${work}/fort.1" deck)
list(LENGTH deck records)
file(READ "${work}/fort.1" text)
message("The deck, ${work}/fort.1 (${records} records):\n")
message("${text}")
message("The deck is ${work}/fort.1.")
message("inplines.dat there now holds the replayed entries and the lines of this run; a second")
message("run there (remove fort.1 first: kestrel never overwrites a deck) can replay them.")

# ---- A line list of one's own ----------------------------------------------

if(DEFINED KESTREL_CATALOGUE)
  message("")
  message("A line list of one's own: the VALD extract examples/import/solar.vald (vacuum")
  message("wavelengths in Å, energies in eV) made into band files in ${work}/import")
  message("(kestrel-catalogue solar.vald -o import):")
  file(COPY_FILE "${EXAMPLES}/import/solar.vald" "${work}/solar.vald")
  execute_process(COMMAND "${KESTREL_CATALOGUE}" solar.vald -o import
                  WORKING_DIRECTORY "${work}"
                  OUTPUT_VARIABLE out
                  ERROR_VARIABLE report
                  RESULT_VARIABLE status)
  message("${out}${report}")
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "kestrel-catalogue refused lines of the sample list (status ${status})")
  endif()
  message("Its Fe I line at 501.2063 nm (air), looked up there")
  message("(KESTREL_CATALOGUE=import kestrel-check --cards 501.2063 26.00):")
  set(ENV{KESTREL_CATALOGUE} "${work}/import")
  execute_process(COMMAND "${KESTREL_CHECK}" --cards 501.2063 26.00
                  WORKING_DIRECTORY "${work}"
                  OUTPUT_VARIABLE findings
                  ERROR_VARIABLE errors
                  RESULT_VARIABLE status)
  unset(ENV{KESTREL_CATALOGUE})
  message("${findings}${errors}")
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "the imported line was not found (status ${status})")
  endif()
endif()

if(DEFINED KEEP AND NOT KEEP)
  file(REMOVE_RECURSE "${work}")
endif()
