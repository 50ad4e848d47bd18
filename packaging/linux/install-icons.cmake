# Makes the hicolor theme's PNG icons from the shipped Windows icon, one per
# size it holds, named after the application id. Run with -P:
#   -DICON=images/bond.ico -DOUT=<dir> -DNAME=<application id>
# icotool (icoutils) does the decoding.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/extracted)
execute_process(COMMAND icotool --extract --output=${OUT}/extracted ${ICON} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "icotool could not read ${ICON}")
endif()
file(GLOB images ${OUT}/extracted/*.png)
foreach(image ${images})
  # icotool names each image NAME_INDEX_WIDTHxHEIGHTxDEPTH.png
  string(REGEX MATCH "_([0-9]+)x([0-9]+)x[0-9]+\\.png$" size ${image})
  set(size_dir ${CMAKE_MATCH_1}x${CMAKE_MATCH_2})
  file(MAKE_DIRECTORY ${OUT}/hicolor/${size_dir}/apps)
  file(COPY_FILE ${image} ${OUT}/hicolor/${size_dir}/apps/${NAME}.png)
endforeach()
file(REMOVE_RECURSE ${OUT}/extracted)
