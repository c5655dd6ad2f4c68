# Every one of our sources includes JUCE's module headers, and parsing them (about ten seconds of CPU and half a
# gigabyte of memory a unit) is most of what compiling a source costs, whatever the source holds. So a target
# compiles its sources in batches, several to a unit.
#
#   wump_batch_sources(<target> SOURCES <sources> [APART <pattern>...] [BATCH <n>])
#
# Each APART pattern (a regular expression on the source's path) names sources that share file-local names among
# them (each slot's parameter name table, each module's parameter kinds and helpers): no two sources that match
# the same pattern share a batch, so a new slot or module needs no list of its own. A source that must be compiled
# alone (SKIP_UNITY_BUILD_INCLUSION, or flags of its own) is left alone. A batch holds about BATCH sources; there
# are at least as many batches as sources that match any one pattern.
set(WUMP_UNITY_BATCH 8)

function(wump_batch_sources target)
  cmake_parse_arguments(arg "" "BATCH" "SOURCES;APART" ${ARGN})
  if(NOT arg_BATCH)
    set(arg_BATCH ${WUMP_UNITY_BATCH})
  endif()
  set(batched)
  set(plain)
  foreach(source IN LISTS arg_SOURCES)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    get_source_file_property(alone ${source} SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(definitions ${source} COMPILE_DEFINITIONS)
    get_source_file_property(options ${source} COMPILE_OPTIONS)
    if(alone OR definitions OR options)
      continue()
    endif()
    list(APPEND batched ${source})
  endforeach()
  list(LENGTH batched total)
  if(total EQUAL 0)
    return()
  endif()
  math(EXPR batches "(${total} + ${arg_BATCH} - 1) / ${arg_BATCH}")
  # The i-th source that matches a pattern goes into batch i; a source matches the first pattern it meets.
  set(plain ${batched})
  foreach(pattern IN LISTS arg_APART)
    set(members ${plain})
    list(FILTER members INCLUDE REGEX "${pattern}")
    list(FILTER plain EXCLUDE REGEX "${pattern}")
    set(i 0)
    foreach(source IN LISTS members)
      set_source_files_properties(${source} PROPERTIES UNITY_GROUP ${target}_${i})
      if(NOT DEFINED taken_${i})
        set(taken_${i} 0)
      endif()
      math(EXPR taken_${i} "${taken_${i}} + 1")
      math(EXPR i "${i} + 1")
    endforeach()
    if(batches LESS i)
      set(batches ${i})
    endif()
  endforeach()
  # The other sources, in order, fill each batch up to its share.
  math(EXPR share "(${total} + ${batches} - 1) / ${batches}")
  set(batch 0)
  foreach(source IN LISTS plain)
    while(DEFINED taken_${batch} AND NOT taken_${batch} LESS share)
      math(EXPR batch "${batch} + 1")
    endwhile()
    set_source_files_properties(${source} PROPERTIES UNITY_GROUP ${target}_${batch})
    if(NOT DEFINED taken_${batch})
      set(taken_${batch} 0)
    endif()
    math(EXPR taken_${batch} "${taken_${batch}} + 1")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

# A source that sets one of JUCE's switches before including its headers (the X declarations, say) must see them
# first itself, and a source that compiles part of itself for another instruction set (#pragma GCC target) would
# give that target to the inline code of the headers it includes first, and through them to every source batched
# after it: both are units of their own.
function(wump_keep_apart_by_content)
  foreach(source IN LISTS ARGN)
    if(source MATCHES "\\.cpp$")
      file(STRINGS ${source} found REGEX "^#define JUCE_|^#pragma GCC target" LIMIT_COUNT 1)
      if(found)
        set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endif()
  endforeach()
endfunction()
