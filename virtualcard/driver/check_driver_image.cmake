# cmake -DIMAGE=tlvcard.sys -DOBJDUMP=objdump -P check_driver_image.cmake
cmake_minimum_required(VERSION 3.25)
# Fails unless IMAGE is a native-subsystem image importing from ntoskrnl.exe and HAL.dll only: the
# kernel cannot load the user-mode DLLs a stray runtime call would pull in.
execute_process(COMMAND ${OBJDUMP} -p ${IMAGE} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${IMAGE} failed")
endif()

if(NOT dump MATCHES "Subsystem[\t ]+00000001")
  message(FATAL_ERROR "${IMAGE} is not a native-subsystem image")
endif()

string(REGEX MATCHALL "DLL Name: [^\r\n]+" entries "${dump}")
set(imports "")
foreach(entry IN LISTS entries)
  string(REPLACE "DLL Name: " "" dll "${entry}")
  string(TOLOWER "${dll}" dll)
  list(APPEND imports ${dll})
endforeach()
set(others ${imports})
list(REMOVE_ITEM others ntoskrnl.exe hal.dll)
if(others)
  message(FATAL_ERROR "${IMAGE} imports from ${others}; only ntoskrnl.exe and hal.dll are allowed")
endif()
if(NOT "ntoskrnl.exe" IN_LIST imports)
  message(FATAL_ERROR "${IMAGE} imports nothing from ntoskrnl.exe")
endif()
message(STATUS "${IMAGE} imports ${imports}")
