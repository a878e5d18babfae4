// expected: by hand
// The day, date and time ranges on Saturday, 10 February 2024 at 12:00:10 UTC.
print(weekdayRange("MON", "FRI"), weekdayRange("FRI", "MON"), weekdayRange("SAT"), weekdayRange("mon"));
print(weekdayRange("SAT", "GMT"), weekdayRange("SUN", "SAT"), weekdayRange("SAT", "SUN"), weekdayRange("MON", "XYZ"), weekdayRange());
print(dateRange("JAN", "MAR"), dateRange("MAR", "JAN"), dateRange(1, "JUN", 15, "JUN"), dateRange(2024), dateRange(2023));
print(dateRange(10), dateRange(1, 31), dateRange("FEB"), dateRange("FEB", "GMT"), dateRange(2020, 2030));
print(dateRange(10, "FEB", 2024, 10, "FEB", 2024), dateRange(11, "FEB", 2024, 31, "DEC", 2030), dateRange("JAN", 2024, "FEB", 2024));
print(dateRange(1, 2, 3), dateRange("FEB", 2024, "MAR", 2024, 1, 2), dateRange(2024, "FEB", 2024, "MAR"));
print(timeRange(12), timeRange(9, 17), timeRange(13, 17), timeRange(12, 0, 30, 13, 0, 0), timeRange(12, 0, 12, 1));
print(timeRange(11, 59, 59, 12, 0, 10), timeRange("GMT"), timeRange(), timeRange(12, "GMT"), timeRange(1, 2, 3));
