# Names the source a build comes from, so that two builds of one commit report the same and a
# build with nothing changed has nothing to do: the commit where the tree is a git checkout, and
# as the build's date the commit's time (or SOURCE_DATE_EPOCH, or else CMakeLists.txt's time).
# A new commit, or a checkout of another, makes the next build configure again.
function(kepla_source_version source_dir out_commit out_date)
  set(commit "")
  set(date "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${source_dir} rev-parse --short=12 HEAD
      OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(failed)
      set(commit "")
    endif()
  endif()
  if(commit)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
      ${GIT_EXECUTABLE} -C ${source_dir} log -1 --format=%cd --date=format-local:%Y-%m-%d\ %H:%M:%S
      OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    # HEAD, the branch it names and the packed refs decide which commit is checked out.
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${source_dir} rev-parse --path-format=absolute
      --git-path HEAD --git-path packed-refs
      OUTPUT_VARIABLE paths OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${source_dir} symbolic-ref -q HEAD
      OUTPUT_VARIABLE branch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(branch)
      execute_process(COMMAND ${GIT_EXECUTABLE} -C ${source_dir} rev-parse --path-format=absolute
        --git-path ${branch}
        OUTPUT_VARIABLE branch_path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      string(APPEND paths "\n${branch_path}")
    endif()
    string(REPLACE "\n" ";" paths "${paths}")
    foreach(path IN LISTS paths)
      if(EXISTS "${path}")
        set_property(DIRECTORY ${source_dir} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
      endif()
    endforeach()
  endif()
  if(NOT date AND DEFINED ENV{SOURCE_DATE_EPOCH})
    string(TIMESTAMP date "%Y-%m-%d %H:%M:%S" UTC)  # honours SOURCE_DATE_EPOCH
  endif()
  if(NOT date)
    file(TIMESTAMP ${source_dir}/CMakeLists.txt date "%Y-%m-%d %H:%M:%S" UTC)
  endif()
  set(${out_commit} "${commit}" PARENT_SCOPE)
  set(${out_date} "${date}" PARENT_SCOPE)
endfunction()
