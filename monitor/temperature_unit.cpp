// Celsius to the shown unit and the texts of shown temperatures.
#include "monitor/temperature_unit.h"

#include <cstdio>

double shown_temperature(double celsius, TemperatureUnit unit) {
    // 9 / 5 rather than 1.8: whole degrees Celsius stay exact (70 C is 158 F, not 158.00000000000003).
    return unit == TemperatureUnit::fahrenheit ? celsius * 9.0 / 5.0 + 32.0 : celsius;
}

double celsius_from_shown(double shown, TemperatureUnit unit) {
    return unit == TemperatureUnit::fahrenheit ? (shown - 32.0) * 5.0 / 9.0 : shown;
}

double celsius_degrees(double shown_degrees, TemperatureUnit unit) {
    return unit == TemperatureUnit::fahrenheit ? shown_degrees * 5.0 / 9.0 : shown_degrees;
}

char unit_letter(TemperatureUnit unit) { return unit == TemperatureUnit::fahrenheit ? 'F' : 'C'; }

std::string format_temperature(double celsius, TemperatureUnit unit) {
    char text[48];
    std::snprintf(text, sizeof text, "%.1f %c", shown_temperature(celsius, unit), unit_letter(unit));
    return text;
}

std::string format_limit(double celsius, TemperatureUnit unit) {
    char text[48];
    std::snprintf(text, sizeof text, "%g", shown_temperature(celsius, unit));
    return text;
}
