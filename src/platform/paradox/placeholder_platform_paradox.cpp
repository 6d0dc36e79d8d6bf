namespace placeholder_platform_paradox {}
