// The logging configuration of this test program, handed to the logging library through the
// function the application exports as well: the built-in console configuration, plus the
// reader's loggers ("qorv.io.amiReader" and its children) at DEBUG on standard error, where the
// tests capture their lines.

#include <string>

extern "C" __attribute__((visibility("default"))) void qorv_logging_get_logconf(std::string* xml) {
    *xml =
        "<qorv-logconf>"
        "<sink name=\"console\" class=\"qorv.logging.ConsoleSink\"/>"
        "<sink name=\"captured\" class=\"qorv.logging.StdErrSink\"/>"
        "<root level=\"INFO\"><sink ref=\"console\"/></root>"
        "<logger name=\"qorv.io.amiReader\" level=\"DEBUG\"><sink ref=\"captured\"/></logger>"
        "</qorv-logconf>";
}
