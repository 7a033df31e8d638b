// input: the pointer events the benchmark sends, through xdotool.
#include "input.h"

#include <string>

#include "process.h"

void parkPointer() {
    runTool("xdotool mousemove 510 384");
}

void parkPointerAside() {
    runTool("xdotool mousemove 5 5");
}

void queuePointerMoves(int count) {
    std::string command = "xdotool";
    for (int i = 0; i < count; ++i) {
        command += std::string(" mousemove ") + (i % 2 ? "511" : "512") + " 384";
    }
    runTool(command);
}
