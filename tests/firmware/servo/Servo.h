// A Servo library that does nothing, so that StandardFirmata builds without the Arduino Servo
// library, which neither Debian nor the npm registry ships. The panel never asks for servo mode;
// a pin set to it here would simply not pulse. MAX_SERVOS is the real library's figure for an
// ATmega328P, so the firmware's capability report is the one a real Uno sends.
#pragma once
#include <Arduino.h>

#define MIN_PULSE_WIDTH 544
#define MAX_PULSE_WIDTH 2400
#define DEFAULT_PULSE_WIDTH 1500
#define MAX_SERVOS 12

class Servo
{
public:
    uint8_t attach(int pin) { return attach(pin, MIN_PULSE_WIDTH, MAX_PULSE_WIDTH); }
    uint8_t attach(int pin, int, int)
    {
        this->pin = pin;
        return 0;
    }
    void detach() { pin = -1; }
    void write(int) {}
    void writeMicroseconds(int) {}
    int read() { return 90; }
    int readMicroseconds() { return DEFAULT_PULSE_WIDTH; }
    bool attached() { return pin >= 0; }

private:
    int pin = -1;
};
