# Writes the build's own map of src/ for scripts/check-layers.sh: for each target built from
# there, its sources, the libraries it links and its include folders, so the check needs no
# table of its own. Call it after the targets under src/ are defined.

function(kepla_targets_in dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    kepla_targets_in(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# One line per target, fields split by tabs, lists by semicolons; generator expressions are
# evaluated, so the map holds what the build really uses.
function(kepla_write_layer_map src_dir output)
  set(lines "source\t${src_dir}\n")
  kepla_targets_in(${src_dir} targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    # Interface and custom targets compile nothing of their own.
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(dir ${t} SOURCE_DIR)
    string(APPEND lines "target\t${t}\t${type}\t${dir}\t$<TARGET_PROPERTY:${t},SOURCES>\t"
      "$<TARGET_PROPERTY:${t},LINK_LIBRARIES>\t$<TARGET_PROPERTY:${t},INCLUDE_DIRECTORIES>\n")
  endforeach()
  file(GENERATE OUTPUT ${output} CONTENT "${lines}")
endfunction()
