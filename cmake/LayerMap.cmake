# Writes the build's own map for scripts/check-layers.sh, so the check needs no table of its own:
# every target of the project (whether it is defined under src/) with its sources, include
# folders, link folders and links; every imported target with the files it stands for; and
# the aliases that the links name. Sources and links are evaluated as the build evaluates them
# (generator expressions, interface links); the includes come from the compiler's record of a
# built tree, which the check reads itself.

function(kepla_folders_in dir out)
  set(found ${dir})
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    kepla_folders_in(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Runs when the whole project has been read, so links added to a target from anywhere count.
function(kepla_write_layer_map src_dir output)
  # A deferred call reads its arguments when it runs: pass the values, not the names.
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL
    kepla_write_layer_map_now [[${src_dir}]] [[${output}]])")
endfunction()

# Link items are evaluated as a link would evaluate them, but outside a link: expressions that
# only a link can evaluate would fail the whole configure there, so such a property goes into the
# map as written, where the check refuses what it cannot place.
set(KEPLA_LINK_PROPERTIES LINK_LIBRARIES INTERFACE_LINK_LIBRARIES INTERFACE_LINK_LIBRARIES_DIRECT)

function(kepla_evaluated_links t out)
  set(fields "")
  foreach(prop IN LISTS KEPLA_LINK_PROPERTIES)
    get_target_property(raw ${t} ${prop})
    if(NOT raw)
      string(APPEND fields "\t")
    elseif(raw MATCHES [=[\$<(LINK_LIBRARY|LINK_GROUP|LINK_LANGUAGE|DEVICE_LINK|HOST_LINK)[:>]]=])
      # As written: its marks spelled so that the map's own evaluation leaves them alone.
      string(REPLACE "$<" "@KEPLA_OPEN@" raw "${raw}")
      string(REPLACE ">" "$<ANGLE-R>" raw "${raw}")
      string(REPLACE "@KEPLA_OPEN@" "$$<1:<>" raw "${raw}")
      string(APPEND fields "\t${raw}")
    else()
      string(APPEND fields "\t$<TARGET_GENEX_EVAL:${t},$<TARGET_PROPERTY:${t},${prop}>>")
    endif()
  endforeach()
  set(${out} "${fields}" PARENT_SCOPE)
endfunction()

# Every name in the link properties that is an alias, with the target it stands for.
function(kepla_aliases_named t out)
  set(lines "")
  foreach(prop IN LISTS KEPLA_LINK_PROPERTIES)
    get_target_property(raw ${t} ${prop})
    if(NOT raw)
      continue()
    endif()
    # Words between the expressions' marks; "::" belongs to a name.
    string(REPLACE "::" "@@" raw "${raw}")
    string(REGEX REPLACE "[$<>:,; \t]+" ";" words "${raw}")
    foreach(word IN LISTS words)
      string(REPLACE "@@" "::" word "${word}")
      if(word AND TARGET ${word})
        get_target_property(real ${word} ALIASED_TARGET)
        if(real)
          string(APPEND lines "alias\t${word}\t${real}\n")
        endif()
      endif()
    endforeach()
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# One line per entry, fields split by tabs, lists by semicolons.
function(kepla_write_layer_map_now src_dir output)
  set(lines "source\t${src_dir}\nbuild\t${CMAKE_BINARY_DIR}\ntop\t${CMAKE_SOURCE_DIR}\n")
  string(APPEND lines "libdirs\t${CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES}\n")
  kepla_folders_in(${CMAKE_SOURCE_DIR} folders)
  foreach(dir IN LISTS folders)
    get_property(built DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(imported DIRECTORY ${dir} PROPERTY IMPORTED_TARGETS)
    foreach(t IN LISTS built)
      get_target_property(type ${t} TYPE)
      if(type STREQUAL "UTILITY")
        continue()
      endif()
      cmake_path(IS_PREFIX src_dir "${dir}" NORMALIZE in_src)
      get_target_property(bin ${t} BINARY_DIR)
      set(file "")
      if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
        set(file "$<TARGET_FILE:${t}>")
      endif()
      kepla_evaluated_links(${t} links)
      kepla_aliases_named(${t} aliases)
      string(APPEND lines "target\t${t}\t${type}\t${in_src}\t${dir}\t${bin}\t${file}"
        "\t$<TARGET_GENEX_EVAL:${t},$<TARGET_PROPERTY:${t},SOURCES>>"
        "\t$<TARGET_PROPERTY:${t},INCLUDE_DIRECTORIES>\t$<TARGET_PROPERTY:${t},LINK_DIRECTORIES>"
        "${links}\n${aliases}")
    endforeach()
    foreach(t IN LISTS imported)
      get_target_property(type ${t} TYPE)
      set(files "")
      foreach(prop IMPORTED_LOCATION IMPORTED_OBJECTS)
        get_target_property(where ${t} ${prop})
        if(where)
          list(APPEND files ${where})
        endif()
      endforeach()
      get_target_property(configs ${t} IMPORTED_CONFIGURATIONS)
      foreach(config IN LISTS configs)
        get_target_property(where ${t} IMPORTED_LOCATION_${config})
        if(where)
          list(APPEND files ${where})
        endif()
      endforeach()
      kepla_evaluated_links(${t} links)
      kepla_aliases_named(${t} aliases)
      string(APPEND lines "imported\t${t}\t${type}\t${files}${links}\n${aliases}")
    endforeach()
  endforeach()
  file(GENERATE OUTPUT ${output} CONTENT "${lines}")
endfunction()
