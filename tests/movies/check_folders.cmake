# Runs moviecheck.py over several case folders, one after another; fails when any of them fails.
# -DPYTHON, -DCHECK (moviecheck.py), -DANIMSNAP, -DROOT and -DFOLDERS (comma-separated) are given.
string(REPLACE "," ";" folders "${FOLDERS}")
set(failed "")
foreach(folder IN LISTS folders)
  message(STATUS "${folder}:")
  execute_process(COMMAND ${PYTHON} ${CHECK} ${ANIMSNAP} ${ROOT}/${folder} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    list(APPEND failed ${folder})
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "failing folders: ${failed}")
endif()
