# Empties the tests' home folder and makes one folder of its own for every test named: what a test
# run writes as its user (save, cache, settings) goes there, never into the person's home.
# cmake -DHOME_ROOT=<folder> -DNAMES=<a;b;...> -P ResetTestHome.cmake
if(NOT HOME_ROOT)
  message(FATAL_ERROR "ResetTestHome: HOME_ROOT is not set")
endif()
file(REMOVE_RECURSE ${HOME_ROOT})
foreach(name IN LISTS NAMES)
  file(MAKE_DIRECTORY ${HOME_ROOT}/${name}/data ${HOME_ROOT}/${name}/cache ${HOME_ROOT}/${name}/config)
endforeach()
