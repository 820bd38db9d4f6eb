#!/bin/sh
# Known text for the paper corpus's terminals: plain words, the ANSI
# colours and true colours. Stays until it is ended.
printf 'The quick brown fox jumps over the lazy dog near the river bank\n'
printf 'Compiling module parser with optimisation level two enabled\n'
printf '\033[31merror:\033[0m undefined reference to function main in object file\n'
printf '\033[33mwarning:\033[0m unused variable count declared here\n'
printf '\033[32mpassed\033[0m tests seventeen of seventeen finished cleanly\n'
printf '\033[34mdirectory\033[0m \033[36mlinks\033[0m \033[35mmagenta\033[0m items listed below\n'
printf '\033[38;2;255;120;40morange\033[0m \033[38;2;80;160;255mazure\033[0m \033[38;2;190;90;255mviolet\033[0m true colour words\n'
for i in 1 2 3 4 5 6 7 8; do
  printf 'Line number %d holds several ordinary words for reading\n' "$i"
done
printf 'Backup finished at midnight without any reported problems\n'
printf 'Printers should save their ink for the documents that matter\n'
printf 'ready\n'
exec sleep 100000
