// Every Qt GUI header includes this one first. The data-access layer
// compiles with this folder ahead of Qt's, so a GUI class there fails to build.
#error "src/dataaccess uses Qt Core only: no Qt GUI here"
