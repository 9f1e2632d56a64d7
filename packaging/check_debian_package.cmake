# cmake -DCPACK=cpack -DBUILD=<build folder> -DOUT=<scratch folder> -P check_debian_package.cmake
# Builds the .deb and checks that it holds the commands, libraries, jars and font file, and that
# its dependencies name the libraries the programs link and the fonts the host needs.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${CPACK} -G DEB -B ${OUT} --config ${BUILD}/CPackConfig.cmake
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${output}")
endif()
file(GLOB debs ${OUT}/zarp_*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one zarp_*.deb in ${OUT}, found: ${debs}")
endif()

execute_process(COMMAND dpkg-deb --contents ${debs} OUTPUT_VARIABLE contents COMMAND_ERROR_IS_FATAL ANY)
foreach(path
    ./usr/bin/zarpconv ./usr/bin/zarpinfo
    ./usr/lib/jni/libzarpread.so ./usr/lib/jni/libzarpimageio.so ./usr/lib/jni/libanimhost.so
    ./usr/lib/jni/libflashlite_Pix8888_32.so
    ./usr/share/java/zarpread.jar ./usr/share/java/animhost.jar
    ./usr/share/fontconfig/conf.avail/animhost-fonts.conf)
  string(FIND "${contents}" " ${path}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package lacks ${path}:\n${contents}")
  endif()
endforeach()

execute_process(COMMAND dpkg-deb --field ${debs} Depends OUTPUT_VARIABLE depends COMMAND_ERROR_IS_FATAL ANY)
foreach(dependency libc6 libstdc\\+\\+6 libpng16-16 libjpeg62-turbo zlib1g libfreetype6 libfontconfig1
                   fonts-liberation fonts-ipafont-gothic)
  if(NOT depends MATCHES "(^|, )${dependency}( |,|$)")
    message(FATAL_ERROR "Depends lacks ${dependency}: ${depends}")
  endif()
endforeach()
# The imaging layer reads GIF itself: no program of the package may link the GIF library.
if(depends MATCHES "(^|, )libgif")
  message(FATAL_ERROR "Depends names the GIF library: ${depends}")
endif()
message(STATUS "${debs}\nDepends: ${depends}")
