namespace placeholder_platform_report {}
