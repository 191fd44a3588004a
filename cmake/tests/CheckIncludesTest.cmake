# cmake -DCHECKER=<CheckIncludes.cmake> -DWORK=<scratch folder> -P CheckIncludesTest.cmake
# Runs the include check over small trees, one case per row: the rules, one file and the include
# it makes, and whether the check must pass. Fails naming every row whose outcome differs.
set(internal "!gen/shell/CGenApp.h !gen/createimage/CreateImageSteps.h")
# row: name | rules (";" between lines) | file | included header | pass or fail
set(cases
  "room below|gen/shell gen/image/|gen/shell/A.h|gen/image/Image.h|pass"
  "room above|gen/shell gen/image/|gen/shell/A.h|gen/listing/Walk.h|fail"
  "own room|gen/shell gen/image/|gen/shell/A.cpp|gen/shell/B.h|pass"
  "listed header|gen/api gen/image/Image.h ${internal}|gen/api/A.h|gen/image/Image.h|pass"
  "unlisted header|gen/api gen/image/Image.h ${internal}|gen/api/A.h|gen/image/ImageSeal.h|fail"
  "refused though its room is allowed|gen/api gen/shell/ ${internal}|gen/api/A.h|gen/shell/CGenApp.h|fail"
  "family through the interface|fam gen/api/ ${internal}|fam/A.cpp|gen/api/Model.h|pass"
  "family around the interface|fam gen/api/ ${internal}|fam/A.cpp|gen/shell/GenModel.h|fail"
  "family test support|fam/tests gen/api/ gen/testsupport/ ${internal}|fam/tests/T.cpp|gen/testsupport/S.h|pass"
  "family test exception|fam/tests gen/api/ gen/shell/ControlFile.h ${internal}|fam/tests/T.cpp|gen/shell/ControlFile.h|pass"
  "family test internal|fam/tests gen/api/ gen/testsupport/ gen/createimage/ ${internal}|fam/tests/T.cpp|gen/createimage/CreateImageSteps.h|fail"
  "folder without a rule|fam gen/api/|other/A.cpp|gen/shell/CGenApp.h|pass"
)
set(wrong)
set(n 0)
foreach(row ${cases})
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 name)
  list(GET row 1 rules)
  list(GET row 2 file)
  list(GET row 3 header)
  list(GET row 4 expected)
  math(EXPR n "${n} + 1")
  set(root ${WORK}/case${n})
  file(REMOVE_RECURSE ${root})
  file(WRITE ${root}/${file} "#include \"${header}\"\n")
  file(WRITE ${root}/rules.txt "${rules}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -DRULES=${root}/rules.txt -P ${CHECKER}
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE message)
  if(status EQUAL 0)
    set(got pass)
  else()
    set(got fail)
  endif()
  if(NOT got STREQUAL expected)
    list(APPEND wrong "  ${name}: expected ${expected}, got ${got} ${message}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
if(wrong)
  list(JOIN wrong "\n" text)
  message(FATAL_ERROR "Include check cases that went wrong:\n${text}")
endif()
