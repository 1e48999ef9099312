/* A C client of the query engine's XQC interface, built against the
 * installed tree through pkg-config: it prepares the XQuery given as its
 * argument, executes it and prints the string value of each item on a line
 * of its own. A failed step prints its XQC code, and the exit status is 1. */
#include <stdio.h>

#include "xqc/xqc.h"

static int failed(const char *step, XQC_Error code)
{
  fprintf(stderr, "%s failed with XQC code %d\n", step, (int)code);
  return 1;
}

int main(int argc, char *argv[])
{
  XQC_Implementation *impl;
  XQC_Expression *expr = NULL;
  XQC_Sequence *seq = NULL;
  XQC_Error code;
  const char *value;
  int status = 0;

  if(argc != 2) {
    fprintf(stderr, "usage: xqc_client <query>\n");
    return 2;
  }
  impl = createXQCImplementation(1);
  if(impl == NULL) {
    fprintf(stderr, "no XQC implementation of version 1\n");
    return 1;
  }
  if((code = impl->prepare(impl, argv[1], NULL, &expr)) != XQC_NO_ERROR) {
    status = failed("prepare", code);
  } else if((code = expr->execute(expr, NULL, &seq)) != XQC_NO_ERROR) {
    status = failed("execute", code);
  } else {
    while((code = seq->next(seq)) == XQC_NO_ERROR) {
      if((code = seq->string_value(seq, &value)) != XQC_NO_ERROR)
        break;
      printf("%s\n", value);
    }
    if(code != XQC_END_OF_SEQUENCE)
      status = failed("reading the result", code);
  }
  if(seq != NULL)
    seq->free(seq);
  if(expr != NULL)
    expr->free(expr);
  impl->free(impl);
  return status;
}
