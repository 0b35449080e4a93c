# cmake -DROOT=<source tree> [-DFILES=<file;...>] -P LayerIncludes.cmake
# Fails naming every #include "folder/..." of a layered source that reaches a layer
# above the file's own (host 0, core 1, chips 2, drive 3, monitor 4, app 5, the front
# ends x11 and console 6, neither of which includes the other). FILES are paths
# relative to ROOT; without it every layered source is checked.

function(layer_rank path out)
    set(rank -1)
    if(path MATCHES "^host/")
        set(rank 0)
    elseif(path MATCHES "^core/")
        set(rank 1)
    elseif(path MATCHES "^chips/")
        set(rank 2)
    elseif(path MATCHES "^drive/")
        set(rank 3)
    elseif(path MATCHES "^monitor/")
        set(rank 4)
    elseif(path MATCHES "^app/")
        set(rank 5)
    elseif(path MATCHES "^(x11|console)/")
        set(rank 6)
    endif()
    set(${out} ${rank} PARENT_SCOPE)
endfunction()

if(NOT DEFINED FILES)
    file(GLOB_RECURSE FILES RELATIVE ${ROOT}
        ${ROOT}/host/* ${ROOT}/core/* ${ROOT}/chips/* ${ROOT}/drive/* ${ROOT}/monitor/*
        ${ROOT}/app/* ${ROOT}/x11/* ${ROOT}/console/*)
endif()

set(upward "")
foreach(file ${FILES})
    if(NOT file MATCHES "\\.(h|cpp)$")
        continue()
    endif()
    layer_rank(${file} own)
    file(STRINGS ${ROOT}/${file} includes REGEX "^#include \"[a-z0-9_]+/")
    foreach(line ${includes})
        string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
        layer_rank(${header} target)
        string(REGEX MATCH "^[a-z0-9_]+" own_top "${file}")
        string(REGEX MATCH "^[a-z0-9_]+" target_top "${header}")
        if(target GREATER own OR (own EQUAL 6 AND target EQUAL 6 AND NOT own_top STREQUAL target_top))
            string(APPEND upward "  ${file} includes ${header}\n")
        endif()
    endforeach()
endforeach()

if(upward)
    message(FATAL_ERROR "Includes of a layer above the including file's:\n${upward}")
endif()
