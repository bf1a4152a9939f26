/* The start-up floor: the least a CGI program can do, a fixed page written
 * in one call. Linked statically, like the program it is measured against. */
#include <unistd.h>

static const char kPage[] =
    "Content-type: text/html\n\n<HTML>\n<HEAD><TITLE> Member Directory</TITLE></HEAD>\n"
    "<BODY BGCOLOR=\"#ffffff\">\n\n</body></html>";

int main(void) {
  return write(STDOUT_FILENO, kPage, sizeof kPage - 1) == (ssize_t)(sizeof kPage - 1) ? 0 : 1;
}
