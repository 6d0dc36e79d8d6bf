namespace placeholder_platform_os {}
