# The layers of the machine, each a static library that links only the layers below it:
#   host -> core -> chips -> drive -> monitor -> app -> front ends (x11, console)
# A library's objects may use what its own layer and the layers below define, never
# what a layer above defines. Two checks hold this in every build:
#   - layer_check_<layer>: a program made of every object of the layer (whole archive)
#     and the libraries below; a call upward is an undefined reference, and the link
#     fails naming it.
#   - layer_includes: no source of a layer includes a header of a layer above it
#     (cmake/LayerIncludes.cmake), for what the linker cannot see (inline functions,
#     constants, types).
# A third check keeps the machine in one record: every mutable global of the layers is
# a part of MACHINE_PARTS (app/machine.h) or on the list of what stays outside the
# machine (app/outside_machine.txt), else machine_globals fails naming it.
set(ZUV_LAYERS host core chips drive monitor app)

file(GLOB ZUV_LAYER_host_SOURCES CONFIGURE_DEPENDS host/*.cpp)
file(GLOB ZUV_LAYER_core_SOURCES CONFIGURE_DEPENDS core/*.cpp)
file(GLOB ZUV_LAYER_chips_SOURCES CONFIGURE_DEPENDS chips/cia/*.cpp chips/vic/*.cpp chips/sid/*.cpp
    chips/sid/exact/*.cpp)
file(GLOB ZUV_LAYER_drive_SOURCES CONFIGURE_DEPENDS drive/*.cpp)
file(GLOB ZUV_LAYER_monitor_SOURCES CONFIGURE_DEPENDS monitor/*.cpp)
file(GLOB ZUV_LAYER_app_SOURCES CONFIGURE_DEPENDS app/*.cpp)

set(below "")
foreach(layer ${ZUV_LAYERS})
    add_library(zuv_${layer} STATIC ${ZUV_LAYER_${layer}_SOURCES})
    target_include_directories(zuv_${layer} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    if(below)
        target_link_libraries(zuv_${layer} PUBLIC ${below})
    endif()
    set(below zuv_${layer})
endforeach()

# zuv_layer_link_check(<name> <layer> [sources...]): the program <name> of the whole
# layer <layer>, the libraries below it and the sources given.
function(zuv_layer_link_check name layer)
    add_executable(${name} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/layer_check_main.cpp ${ARGN})
    target_link_libraries(${name} PRIVATE -Wl,--whole-archive zuv_${layer} -Wl,--no-whole-archive)
endfunction()

# zuv_machine_globals_check(<target> [ALL] <library>...): the target that checks the
# libraries' mutable globals against the machine record and the list outside it.
function(zuv_machine_globals_check target)
    set(all "")
    if(ARGV1 STREQUAL "ALL")
        set(all ALL)
        list(REMOVE_AT ARGN 0)
    endif()
    set(files "")
    foreach(library ${ARGN})
        list(APPEND files $<TARGET_FILE:${library}>)
    endforeach()
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp)
    add_custom_command(OUTPUT ${stamp}
        COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/machine_globals.sh ${CMAKE_NM}
                ${PROJECT_SOURCE_DIR}/app/machine.h ${PROJECT_SOURCE_DIR}/app/outside_machine.txt ${files}
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${ARGN} ${PROJECT_SOURCE_DIR}/cmake/machine_globals.sh ${PROJECT_SOURCE_DIR}/app/machine.h
                ${PROJECT_SOURCE_DIR}/app/outside_machine.txt
        COMMENT "Checking that every mutable global is a part of the machine or listed outside it")
    add_custom_target(${target} ${all} DEPENDS ${stamp})
endfunction()

if(NOT ZUV_FUZZ)
    foreach(layer ${ZUV_LAYERS})
        zuv_layer_link_check(layer_check_${layer} ${layer})
    endforeach()

    file(GLOB_RECURSE ZUV_LAYERED_FILES CONFIGURE_DEPENDS
        host/*.h host/*.cpp core/*.h core/*.cpp chips/*.h chips/*.cpp drive/*.h drive/*.cpp
        monitor/*.h monitor/*.cpp app/*.h app/*.cpp x11/*.h x11/*.cpp console/*.h console/*.cpp)
    add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/layer_includes.stamp
        COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_CURRENT_SOURCE_DIR} -P
                ${CMAKE_CURRENT_SOURCE_DIR}/cmake/LayerIncludes.cmake
        COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_CURRENT_BINARY_DIR}/layer_includes.stamp
        DEPENDS ${ZUV_LAYERED_FILES} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/LayerIncludes.cmake
        COMMENT "Checking that no layer includes a header of a layer above it")
    add_custom_target(layer_includes ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/layer_includes.stamp)

    set(ZUV_LAYER_LIBRARIES "")
    foreach(layer ${ZUV_LAYERS})
        list(APPEND ZUV_LAYER_LIBRARIES zuv_${layer})
    endforeach()
    zuv_machine_globals_check(machine_globals ALL ${ZUV_LAYER_LIBRARIES})
endif()
