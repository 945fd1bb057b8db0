// The unit temperatures are shown in: degrees Celsius, or Fahrenheit with --fahrenheit.
// Pure conversions and the one formatter of a shown temperature; readings, limits and
// the log stay in Celsius and are converted only where they are shown.
#pragma once
#include <string>

enum class TemperatureUnit { celsius, fahrenheit };

// A temperature in degrees Celsius as the unit shows it (F = C x 9 / 5 + 32), and back.
double shown_temperature(double celsius, TemperatureUnit unit);
double celsius_from_shown(double shown, TemperatureUnit unit);
// A difference of shown degrees in Celsius degrees: 2 F is 10/9 C.
double celsius_degrees(double shown_degrees, TemperatureUnit unit);

// 'C' or 'F'.
char unit_letter(TemperatureUnit unit);

// A reading as shown: "%.1f" of the shown value, a space and the unit letter ("118.4 F").
std::string format_temperature(double celsius, TemperatureUnit unit);
// A limit or a threshold, without its unit: "%g" of the shown value, so that the
// number reads as it was given or read ("80", "70.25", "184.1").
std::string format_limit(double celsius, TemperatureUnit unit);
