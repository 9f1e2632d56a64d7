// zarpconv: converts one picture file, or every file of a folder, into ZARP containers.
#include <string_view>
#include <vector>

#include "converter/batch_driver.h"
#include "converter/conversion_pipeline.h"

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    zarp::StandardOutputConsole console;
    zarp::TokenTrace trace;  // standard output, in order with the console lines
    zarp::ConversionContext context(console, &trace);
    const auto convert = [&context](const std::string& inputPath, bool littleEndian) {
        return zarp::convertImageFile(context, inputPath, littleEndian);
    };
    const int status = zarp::runZarpconv(arguments, convert, console);
    trace.flush();
    console.flush();
    return status;  // -1 leaves the process with 255
}
