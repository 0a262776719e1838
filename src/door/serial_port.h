// The caller's serial port, driven only to set it up and to hang up.
#pragma once

#include <cstdint>

namespace vane {

// I/O base address of the selected UART; 0 while no port is selected.
extern std::uint16_t port_base;

int select_port(int port_number);
int set_baud_rate(std::uint16_t rate);
int set_line_format(int parity, int data_bits, int stop_bits);
int open_port(int port_number, std::uint16_t rate, int parity, int data_bits, int stop_bits);
int send_byte(std::uint8_t byte);
// "+++", then "ATH\r\n" (shown on the local screen), to hang up the modem.
void hang_up();

void reset_serial_port_state();

}  // namespace vane
