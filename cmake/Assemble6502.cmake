# 6502 sources are assembled with ca65 and linked with ld65 (Debian package cc65).
find_program(CA65 ca65 REQUIRED)
find_program(LD65 ld65 REQUIRED)

# zuv_add_6502_binary(<target> OUTPUT <file> CONFIG <ld65 config> SOURCES <.s files>
#                     [INCLUDE_DIRS <dirs>] [DEPENDS <files>])
# Assembles the sources and links them into one binary image.
function(zuv_add_6502_binary target)
    cmake_parse_arguments(ARG "" "OUTPUT;CONFIG" "SOURCES;INCLUDE_DIRS;DEPENDS" ${ARGN})
    set(objects)
    set(include_flags)
    foreach(dir ${ARG_INCLUDE_DIRS})
        list(APPEND include_flags -I ${dir})
    endforeach()
    get_filename_component(out_dir ${ARG_OUTPUT} DIRECTORY)
    foreach(source ${ARG_SOURCES})
        get_filename_component(stem ${source} NAME_WE)
        set(object ${CMAKE_CURRENT_BINARY_DIR}/${target}_${stem}.o)
        add_custom_command(
            OUTPUT ${object}
            COMMAND ${CA65} ${include_flags} -o ${object} ${source}
            DEPENDS ${source} ${ARG_DEPENDS}
            COMMENT "Assembling ${stem}.s"
            VERBATIM)
        list(APPEND objects ${object})
    endforeach()
    add_custom_command(
        OUTPUT ${ARG_OUTPUT}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
        COMMAND ${LD65} -C ${ARG_CONFIG} -o ${ARG_OUTPUT} ${objects}
        DEPENDS ${objects} ${ARG_CONFIG}
        COMMENT "Linking ${target}"
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${ARG_OUTPUT})
endfunction()
