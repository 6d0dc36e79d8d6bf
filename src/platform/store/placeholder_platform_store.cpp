namespace placeholder_platform_store {}
