# Embeds the drag overlay's resources in a library or program: the bitmap
# "VLMDRAGBUTTONS" and the cursors "VLMDRAGVALID" and "VLMDRAGINVALID", written by
# tools/vlm_drag_resources.py at build time and compiled by windres.
#   include(${CMAKE_SOURCE_DIR}/tools/vlm_drag_resources.cmake)
#   vlm_embed_drag_resources(<target>)
find_package(Python3 COMPONENTS Interpreter REQUIRED)

function(vlm_embed_drag_resources target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_drag)
  set(bmp ${dir}/vlmdragbuttons.bmp)
  set(valid ${dir}/vlmdragvalid.cur)
  set(invalid ${dir}/vlmdraginvalid.cur)
  set(rc ${dir}/vlmdrag.rc)
  set(generator ${CMAKE_SOURCE_DIR}/tools/vlm_drag_resources.py)
  add_custom_command(OUTPUT ${bmp} ${valid} ${invalid}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND Python3::Interpreter ${generator} ${bmp} ${valid} ${invalid}
    DEPENDS ${generator} ${CMAKE_SOURCE_DIR}/tools/vlm_bitmap.py
    COMMENT "Writing the drag buttons and cursors for ${target}"
    VERBATIM)
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${rc} "VLMDRAGBUTTONS BITMAP \"${bmp}\"\nVLMDRAGVALID CURSOR \"${valid}\"\nVLMDRAGINVALID CURSOR \"${invalid}\"\n")
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${bmp};${valid};${invalid}")
  target_sources(${target} PRIVATE ${rc})
endfunction()
