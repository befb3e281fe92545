// A Modbus RTU master of libmodbus (Debian's libmodbus-dev) reading two holding
// registers of slave 1 N times at 9600 baud 8N2, for bench/modbus_peers.sh:
//   modbus_libmodbus_read PORT N    prints the time per read
#include <modbus.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
int main(int c, char** v) {
  modbus_t* m = modbus_new_rtu(v[1], 9600, 'N', 8, 2);
  modbus_set_slave(m, 1);
  if (modbus_connect(m)) return 1;
  int n = atoi(v[2]); uint16_t r[2]; struct timespec a, b;
  clock_gettime(CLOCK_MONOTONIC, &a);
  for (int i = 0; i < n; ++i) if (modbus_read_registers(m, 0, 2, r) != 2) { fprintf(stderr, "fail\n"); return 1; }
  clock_gettime(CLOCK_MONOTONIC, &b);
  printf("libmodbus per read %.1f ms\n", ((b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6) / n);
  return 0;
}
