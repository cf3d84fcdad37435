/* Semihosting through the C library (rdimon): console output, a file
   written and extended, a line read from standard input, standard error and
   the exit. The C library's own start-up is not used: it would take its
   stack from the host's heap information, which lies outside the board's RAM. */
#include <stdio.h>
#include <stdlib.h>

extern void initialise_monitor_handles(void);

/* The C library's constructors and destructors: startup.c runs the arrays. */
void _init(void)
{
}

void _fini(void)
{
}

int main(void)
{
  initialise_monitor_handles();
  printf("Hello from semihosting\n");
  printf("%d squared is %d\n", 7, 7 * 7);

  FILE *file = fopen("out.txt", "w");
  if (!file)
    return 1;
  fputs("first line\n", file);
  fclose(file);
  file = fopen("out.txt", "a+");
  if (!file)
    return 2;
  fputs("second line\n", file);
  fclose(file);

  char line[80];
  if (fgets(line, sizeof line, stdin))
    printf("read: %s", line);
  else
    printf("read nothing\n");
  fflush(stdout);
  fprintf(stderr, "to standard error\n");
  exit(0);
}
