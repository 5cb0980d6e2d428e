# Reads the layer table (cmake/Layers.txt) and holds each folder's library to it: a library
# may link only libraries of its own folder and of the folders the table lists for it.

set(DAV_LAYER_TABLE ${PROJECT_SOURCE_DIR}/cmake/Layers.txt)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${DAV_LAYER_TABLE})

# Sets out_var to the folders (and "*" or "system") the table allows for folder; fails the
# configuration when the folder has no line.
function(dav_layer_allowed folder out_var)
  file(STRINGS ${DAV_LAYER_TABLE} lines REGEX "^${folder}:")
  if(NOT lines)
    message(FATAL_ERROR "cmake/Layers.txt has no line for the folder ${folder}")
  endif()
  string(REGEX REPLACE "^${folder}:[ \t]*" "" allowed "${lines}")
  separate_arguments(allowed UNIX_COMMAND "${allowed}")
  set(${out_var} ${allowed} PARENT_SCOPE)
endfunction()

# The top folder of the current source directory (e.g. "platform" for platform/sdl).
function(dav_current_folder out_var)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" folder "${relative}")
  set(${out_var} ${folder} PARENT_SCOPE)
endfunction()

# Checks every library made by dav_library once all folders are added.
function(dav_check_layer_links)
  get_property(libraries GLOBAL PROPERTY DAV_LIBRARIES)
  foreach(library ${libraries})
    get_target_property(folder ${library} DAV_FOLDER)
    dav_layer_allowed(${folder} allowed)
    if("*" IN_LIST allowed)
      continue()
    endif()
    get_target_property(links ${library} LINK_LIBRARIES)
    foreach(link ${links})
      if(NOT TARGET ${link})
        continue()
      endif()
      get_target_property(link_folder ${link} DAV_FOLDER)
      if(link_folder AND NOT link_folder STREQUAL folder AND NOT link_folder IN_LIST allowed)
        message(FATAL_ERROR "${library} (${folder}/) links ${link} (${link_folder}/), "
                            "which cmake/Layers.txt does not allow")
      endif()
    endforeach()
  endforeach()
endfunction()
