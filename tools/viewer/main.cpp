// relcp-viewer: the report viewer (preview, print, PDF, CSV).
#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  return 0;
}
