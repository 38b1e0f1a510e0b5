# Embeds the sprite bitmap "VLMTHEMEBITMAP" in a library or program: the bitmap is
# written by tools/vlm_theme_bitmap.py at build time and compiled by windres.
#   include(${CMAKE_SOURCE_DIR}/tools/vlm_theme_bitmap.cmake)
#   vlm_embed_theme_bitmap(<target>)
find_package(Python3 COMPONENTS Interpreter REQUIRED)

function(vlm_embed_theme_bitmap target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_theme)
  set(bmp ${dir}/vlmtheme.bmp)
  set(rc ${dir}/vlmtheme.rc)
  set(generator ${CMAKE_SOURCE_DIR}/tools/vlm_theme_bitmap.py)
  add_custom_command(OUTPUT ${bmp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND Python3::Interpreter ${generator} ${bmp}
    DEPENDS ${generator} ${CMAKE_SOURCE_DIR}/tools/vlm_bitmap.py
    COMMENT "Writing the sprite bitmap for ${target}"
    VERBATIM)
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${rc} "VLMTHEMEBITMAP BITMAP \"${bmp}\"\n")
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${bmp})
  target_sources(${target} PRIVATE ${rc})
endfunction()
