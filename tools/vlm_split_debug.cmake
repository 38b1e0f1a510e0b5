# Moves a library's debug information into FILE.debug beside it and leaves a debug link
# to it, so the shipped file stays small and debuggers still find the symbols. With
# CHECK_ONLY the library is only checked: no debug sections, a debug link, and none of the
# libraries in NOT_IMPORTED (a ;-list) among its imports.
#
#   cmake -DOBJCOPY=... -DOBJDUMP=... -DLIBRARY=path/Marrowick.dll -P vlm_split_debug.cmake
#   cmake -DOBJDUMP=... -DLIBRARY=... -DCHECK_ONLY=ON [-DNOT_IMPORTED=a.dll;b.dll] -P vlm_split_debug.cmake
foreach(var OBJDUMP LIBRARY)
  if(NOT ${var})
    message(FATAL_ERROR "vlm_split_debug: ${var} is not set")
  endif()
endforeach()

# The loader maps every section of the image, debug sections included.
function(vlm_check_no_debug library)
  execute_process(COMMAND ${OBJDUMP} -h ${library}
    OUTPUT_VARIABLE sections RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "vlm_split_debug: ${OBJDUMP} -h ${library} failed")
  endif()
  string(REGEX MATCHALL "[ \t]\\.debug_[a-z_]+" found "${sections}")
  if(found)
    string(REPLACE ";" "" found "${found}")
    message(FATAL_ERROR "vlm_split_debug: ${library} still carries debug sections:${found}")
  endif()
  if(NOT sections MATCHES "\\.gnu_debuglink")
    message(FATAL_ERROR "vlm_split_debug: ${library} has no debug link")
  endif()
endfunction()

# Every library imported is loaded with the add-in, and everything that one imports.
function(vlm_check_not_imported library)
  execute_process(COMMAND ${OBJDUMP} -p ${library}
    OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "vlm_split_debug: ${OBJDUMP} -p ${library} failed")
  endif()
  string(TOLOWER "${headers}" headers)
  foreach(dll ${ARGN})
    string(TOLOWER "${dll}" dll)
    string(FIND "${headers}" "dll name: ${dll}" at)
    if(NOT at EQUAL -1)
      message(SEND_ERROR "vlm_split_debug: ${library} imports ${dll}")
    endif()
  endforeach()
endfunction()

if(CHECK_ONLY)
  vlm_check_not_imported(${LIBRARY} ${NOT_IMPORTED})
  vlm_check_no_debug(${LIBRARY})
  message(STATUS "${LIBRARY}: no debug sections, debug link present, none of '${NOT_IMPORTED}' imported")
  return()
endif()

if(NOT OBJCOPY)
  message(FATAL_ERROR "vlm_split_debug: OBJCOPY is not set")
endif()
get_filename_component(dir ${LIBRARY} DIRECTORY)
set(debug ${LIBRARY}.debug)
set(stripped ${LIBRARY}.stripped)
file(REMOVE ${stripped})
foreach(step
    "--only-keep-debug;${LIBRARY};${debug}"
    "--strip-debug;${LIBRARY};${stripped}")
  execute_process(COMMAND ${OBJCOPY} ${step} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "vlm_split_debug: ${OBJCOPY} ${step} failed")
  endif()
endforeach()
# objcopy records the link by the debug file's name and checksum; run it from the folder
# so that only the name goes in.
get_filename_component(debugName ${debug} NAME)
get_filename_component(strippedName ${stripped} NAME)
execute_process(COMMAND ${OBJCOPY} --add-gnu-debuglink=${debugName} ${strippedName}
  WORKING_DIRECTORY ${dir} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "vlm_split_debug: ${OBJCOPY} --add-gnu-debuglink failed")
endif()
vlm_check_no_debug(${stripped})
file(RENAME ${stripped} ${LIBRARY})
